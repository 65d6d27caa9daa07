#pragma once
#include <cstdint>

// Milliseconds since boot, suspend included, cut to 32 bits. On Windows it
// is the system's own call, declared here as <windows.h> declares it (a
// function of ours by that name would clash with it), so callers need not
// include that.
#ifdef _WIN32
extern "C" __declspec(dllimport) unsigned long __stdcall GetTickCount(void);
#else
std::uint32_t GetTickCount();
#endif
