# The slots of the report page (WebUI/index.html) that the preview's one-file page fills: each
# is marked in the page as <!--slot:NAME-->...<!--/slot:NAME-->. The page is checked here for
# every one of them, once, and for no other, so that a page without a slot stops the build
# rather than a preview that leaves it unfilled; the check runs again whenever the page
# changes. The names reach the preview as constants of a generated header, so the preview can
# fill no slot that is not checked.
set(VELLOC_PAGE_SLOTS policy style emptyState reportState script)
set(VELLOC_PAGE_INDEX ${CMAKE_SOURCE_DIR}/WebUI/index.html)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELLOC_PAGE_INDEX})
file(READ ${VELLOC_PAGE_INDEX} VELLOC_PAGE_TEXT)
string(REGEX MATCHALL "<!--/?slot:[A-Za-z]+-->" VELLOC_PAGE_MARKS "${VELLOC_PAGE_TEXT}")
set(VELLOC_PAGE_SLOT_CONSTANTS "")
foreach(slot ${VELLOC_PAGE_SLOTS})
  list(FILTER VELLOC_PAGE_MARKS EXCLUDE REGEX "^<!--/?slot:${slot}-->$")
  string(REGEX MATCHALL "<!--slot:${slot}-->" opening "${VELLOC_PAGE_TEXT}")
  string(REGEX MATCHALL "<!--/slot:${slot}-->" closing "${VELLOC_PAGE_TEXT}")
  list(LENGTH opening openings)
  list(LENGTH closing closings)
  string(FIND "${VELLOC_PAGE_TEXT}" "<!--slot:${slot}-->" openAt)
  string(FIND "${VELLOC_PAGE_TEXT}" "<!--/slot:${slot}-->" closeAt)
  if(NOT openings EQUAL 1 OR NOT closings EQUAL 1 OR closeAt LESS openAt)
    message(FATAL_ERROR "${VELLOC_PAGE_INDEX} must hold the slot ${slot} once, as <!--slot:${slot}-->...<!--/slot:${slot}-->")
  endif()
  string(APPEND VELLOC_PAGE_SLOT_CONSTANTS "inline constexpr std::string_view ${slot} = \"${slot}\";\n")
endforeach()
if(VELLOC_PAGE_MARKS)
  message(FATAL_ERROR "${VELLOC_PAGE_INDEX} marks slots that nothing fills: ${VELLOC_PAGE_MARKS}")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/preview/PageSlots.h CONTENT
"#pragma once
// The slots of the report page that the preview fills, as the build found them in the page.
#include <string_view>

namespace velloc::preview::slot {

${VELLOC_PAGE_SLOT_CONSTANTS}
} // namespace velloc::preview::slot
" @ONLY)
