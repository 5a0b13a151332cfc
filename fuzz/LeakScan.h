// For fuzz targets whose code keeps memory from input to input (sessions, caches, per-thread
// crypto state): libFuzzer would scan the heap for leaks after nearly every input, which costs
// most of the run. Its per-input scan is switched off; the sanitizer's leak check at exit stays.
//
//   extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return FuzzLeakScan::OnlyAtExit(argc,
//   argv); }
#pragma once

#include <vector>

namespace FuzzLeakScan {

inline int OnlyAtExit(int* argc, char*** argv) {
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char noScan[] = "-detect_leaks=0";
    // Right after the program name, so a -detect_leaks given on the command line still wins.
    arguments.insert(arguments.begin() + 1, noScan);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

}  // namespace FuzzLeakScan
