#include "app/modes.h"

#include <cstdio>

int RunWrapMode(const QStringList&, const TSettingsPlace&) {
    std::fputs("vintorel: --wrap is not available yet\n", stderr);
    return 2;
}

int RunRestoreNamesMode(const QStringList&, const TSettingsPlace&) {
    std::fputs("vintorel: --restore-names is not available yet\n", stderr);
    return 2;
}
