#include "runtime/hooks.h"

#include <cstring>

#include "runtime/log.h"

namespace {

zev_host_hooks installed;

const char no_support[] = "No regular expression support installed";

} // namespace

void zev_set_host_hooks(const zev_host_hooks *hooks)
{
    installed = hooks ? *hooks : zev_host_hooks{};
}

int zev_regcomp(zev_regex_t *handle, const char *pattern, int flags)
{
    ZEV_CHECK_NULL(handle);
    ZEV_CHECK_NULL(pattern);
    if (!installed.regcomp) {
        *handle = nullptr;
        return -1;
    }
    return installed.regcomp(handle, pattern, flags);
}

int zev_regexec(const zev_regex_t *handle, const char *text)
{
    ZEV_CHECK_NULL(handle);
    ZEV_CHECK_NULL(text);
    return installed.regexec ? installed.regexec(handle, text) : 1;
}

size_t zev_regerror(int code, const zev_regex_t *handle, char *buffer, size_t size)
{
    if (installed.regerror)
        return installed.regerror(code, handle, buffer, size);
    size_t n = strlen(no_support);
    if (buffer && size > 0) {
        size_t m = n < size - 1 ? n : size - 1;
        memcpy(buffer, no_support, m);
        buffer[m] = 0;
    }
    return n + 1;
}

void zev_regfree(zev_regex_t *handle)
{
    if (handle && *handle && installed.regfree)
        installed.regfree(handle);
}

int service_port(const char *name, const char *protocol)
{
    ZEV_CHECK_NULL(name);
    if (!protocol || !installed.service_port)
        return 0;
    return installed.service_port(name, protocol);
}
