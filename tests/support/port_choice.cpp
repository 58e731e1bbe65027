/*
 * Selects a port in the window's port box, adding the entry when it is absent.
 */
#include "port_choice.h"

#include "ihm.h"

#include <QComboBox>

void choosePort(MonIHM &window, const QString &port)
{
    QComboBox *ports = window.combo_ports;
    if (ports->findText(port) < 0)
        ports->addItem(port);
    ports->setCurrentIndex(ports->findText(port));
}
