#pragma once
// The whole interface of libvelsig.

#include <velsig/export.h>
#include <velsig/types.h>
#include <velsig/utility.h>
#include <velsig/transform.h>
#include <velsig/filter.h>
#include <velsig/test.h>
