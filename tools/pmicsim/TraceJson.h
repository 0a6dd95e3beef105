// A trace event as a JSON object for scripts: its time in microseconds, its
// kind and the numbers of that kind, with the text line alongside (the
// schema is that of docs/trace.md).
#pragma once

#include "sim/SimTrace.h"

#include <nlohmann/json.hpp>

nlohmann::ordered_json TraceEntry (const TraceEvent &Event);
