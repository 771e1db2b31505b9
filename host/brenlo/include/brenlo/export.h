/*
 * Selects the export, import or visibility attribute that BRENLO_API puts on declarations.
 */
#pragma once

#if defined(_WIN32)
#  if defined(BRENLO_BUILDING)
#    define BRENLO_API __declspec(dllexport)
#  else
#    define BRENLO_API __declspec(dllimport)
#  endif
#else
#  define BRENLO_API __attribute__((visibility("default")))
#endif
