#pragma once

#include <QLoggingCategory>

// probe.link: port opening and losses; probe.link.wire: a hex dump of every frame. Off by default
// except warnings; QT_LOGGING_RULES="probe.link*=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcLinkWire)
