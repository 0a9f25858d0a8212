// Checks of the content filters.
#include "cfg/checks-util.h"
#include "runtime/log.h"

namespace {

using namespace chk;

// Reports an html-replace-radius action whose controls list has fewer than two entries; the
// null-ended table below publishes the check under its name.
int cdf_html_replace_ctl_list_len(void *base)
{
    static const cfg_field action("action"), controls("controls");
    return is(base, action, "html-replace-radius") && getlistsize(list(base, controls)) < 2;
}

} // namespace

extern const cdf_check_def cdf_content_checks[] = {
    {"cdf_html_replace_ctl_list_len", cdf_html_replace_ctl_list_len},
    {nullptr, nullptr},
};
