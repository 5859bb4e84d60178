#pragma once

// The report a person reads in any browser: one self-contained HTML file (inline CSS, the
// pictures as data URIs, no script, font or network) with the test × density matrix, each
// failure, and per form its pictures at every density side by side, the overlay one click
// away, its layout warnings and its differences from the reference pictures. Accessible (one
// main landmark, scoped header cells, text at 4.5:1 or more) and readable in a window 480 px
// wide: what is wider scrolls in a box of its own.

#include "platform/report/ReportModel.h"
#include "platform/testing/OutcomeRecord.h"

#include <span>
#include <string>
#include <string_view>

namespace report {

// The whole page; `title` names the run (the root suite's name). Densities in the order
// given, tests in the order they first appear, each test's pictures from its record (their
// PNG bytes held in it).
std::string HtmlReport(std::span<const TestFramework::TRunRecord> densities,
                       std::string_view title);

// A page HtmlReport wrote, named `title` instead: its <title> and its heading. A page of
// another shape comes back as it is. (A window that shows another program's report names
// itself, not that program.)
std::string Retitled(std::string page, std::string_view title);

// Text made safe for HTML content and attribute values.
std::string EscapeHtml(std::string_view text);

// RFC 4648 base64, for data URIs.
std::string Base64(std::string_view bytes);

} // namespace report
