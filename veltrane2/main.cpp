#include <iostream>

int main() {
    std::cout << "veltrane2: not yet able to run" << std::endl;
    return 1;
}
