#pragma once
// An administration window connected the real way to the simulator's server (its host key
// trusted), once it shows the appliance and knows its user; null when it does not get there.
#include "gui/admin/ruvowidget.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"

#include <QPointer>
#include <QtTest>

inline QPointer<RUVOWidget> connectedWindow(const ApplianceSimulator &sim)
{
    ModalAnswerer trust(QMessageBox::Yes);
    QPointer<RUVOWidget> window = new RUVOWidget(nullptr);
    const SSHConnectionParameters parameters(QStringLiteral("127.0.0.1"), QString::number(sim.port()), QString(),
                                             true);
    if (!window->connectToFW(&parameters)
        || !QTest::qWaitFor([&] { return window && !window->systemItems(true).isEmpty(); }, patience)
        || !QTest::qWaitFor([&] { return window && window->isRootUser(); }, patience)) {
        delete window.data();
        return nullptr;
    }
    return window;
}
