#include "lib/run.hpp"

int main(int argc, char** argv) { return orv::desktop_main(argc, argv); }
