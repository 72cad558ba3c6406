// The ways of writing what was found: an aligned table for people, csv
// (RFC 4180, with a header line) and json (one object per database, one per
// line); the metrics of Prometheus are written by prometheus.h. Platform-free;
// all text comes out as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/base/options.h"
#include "ldbusers/base/platform.h"
#include "ldbusers/model/report.h"
#include "ldbusers/base/text_of.h"

namespace quillmor::ldbusers {

// The whole output for `reports` (the databases that could be read, in the
// order given) under a mode other than WaitEmpty, in a format other than
// Prometheus. For a `tree` (the databases found under folders) the table
// names each database however many there are, and the count ends with the
// total.
std::string render(const std::vector<DatabaseReport>& reports, Mode mode, Format format,
                   const TextOf& text, std::string_view newline = kNewline, bool tree = false);

// One csv field: quoted when it holds a comma, a double quote or a line
// break, with each double quote doubled.
std::string csv_field(std::string_view text);

} // namespace quillmor::ldbusers
