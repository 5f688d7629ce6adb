/*
 * Runs rvxpack with the arguments after the program name.
 */
#include <iostream>
#include <string>
#include <vector>

#include "builder/rvxpack_cli.h"

int main(int argc, char** argv) {
    return builder::RunRvxpack(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
