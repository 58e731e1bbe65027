#pragma once

#include <QString>

class MonIHM;

// Makes `port` the current entry of the window's port box, as the operator's
// choice in its popup would. A port the system does not list (a
// pseudo-terminal) is added to the list first.
void choosePort(MonIHM &window, const QString &port);
