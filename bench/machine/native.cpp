// velsig_bench: our variants and the peers as this processor runs them.
#include "variants.h"

bool bench::AsAvx2Machine() { return false; }
