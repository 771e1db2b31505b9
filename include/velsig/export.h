#pragma once
// VELSIG_API marks the exported interface. Everything else in the library is hidden.

#if defined(_WIN32)
#  if defined(VELSIG_BUILDING)
#    define VELSIG_API __declspec(dllexport)
#  else
#    define VELSIG_API __declspec(dllimport)
#  endif
#else
#  define VELSIG_API __attribute__((visibility("default")))
#endif
