#include "command_line.h"

int main(int argc, char** argv) { return veltrane2_main(argc, argv); }
