/*
 * Defines both link logging categories, which start out passing only warnings and worse.
 */
#include "link/LinkLog.h"

Q_LOGGING_CATEGORY(lcLink, "probe.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLinkWire, "probe.link.wire", QtWarningMsg)
