// The table of every export the fuzzer calls (export_table.cpp).
#pragma once

#include <vector>

#include "call.h"

namespace vorlex::fuzz {

const std::vector<Export>& Exports();

}  // namespace vorlex::fuzz
