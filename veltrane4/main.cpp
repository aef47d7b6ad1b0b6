#include <iostream>

int main() {
    std::cout << "veltrane4: not yet able to run" << std::endl;
    return 1;
}
