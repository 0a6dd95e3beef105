// Trace lines as the tests compare them: one transaction, message or
// firmware call a line, in the order the board saw them.
#pragma once

#include <string>
#include <vector>

using Lines = std::vector<std::string>;
