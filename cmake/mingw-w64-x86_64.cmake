# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model,
# which has std::mutex and std::thread). Third-party libraries come from the
# prefix scripts/setup-windows builds: pass it as ORV_MINGW_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORV_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ORV_MINGW_TRIPLET}-gcc-ar-posix)
set(CMAKE_RANLIB ${ORV_MINGW_TRIPLET}-gcc-ranlib-posix)

# try_compile projects see only the cache, so the prefix travels through the environment too.
if(ORV_MINGW_PREFIX)
  set(ENV{ORV_MINGW_PREFIX} "${ORV_MINGW_PREFIX}")
elseif(DEFINED ENV{ORV_MINGW_PREFIX})
  set(ORV_MINGW_PREFIX "$ENV{ORV_MINGW_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ORV_MINGW_TRIPLET} ${ORV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libstdc++, libgcc or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine through a wrapper that keeps Wine's background
# processes away from CTest's output pipe.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
