// The replay report's style sheet and script (replay/report.css and report.js, built into the
// program), written inline so the page stands alone.
#pragma once

namespace zendrel {

const char* ReportCss();
const char* ReportScript();

}  // namespace zendrel
