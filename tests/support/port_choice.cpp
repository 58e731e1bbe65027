/*
 * Selects a port by its text, adding it only when absent so repeated calls make no duplicates.
 */
#include "port_choice.h"

#include "ihm.h"
#include "window_controls.h"

#include <QComboBox>

void choosePort(MonIHM &window, const QString &port)
{
    auto *ports = child<QComboBox>(window, QStringLiteral("combo_ports"));
    if (ports->findText(port) < 0)
        ports->addItem(port);
    ports->setCurrentIndex(ports->findText(port));
}
