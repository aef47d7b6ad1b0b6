#include <iostream>

int main() {
    std::cout << "corvisk: not yet able to run" << std::endl;
    return 1;
}
