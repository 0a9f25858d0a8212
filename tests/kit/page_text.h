#pragma once
// The text of the page that a window's web view ("webView") shows, read from the engine.
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <memory>

// The page's text once `ready` accepts it (the last text read when the wait runs out).
template <class Ready>
QString pageText(QWidget *window, Ready ready, int timeout = 120000)
{
    QString last;
    (void)QTest::qWaitFor(
        [&] {
            auto *view = window ? window->findChild<QWebEngineView *>(QStringLiteral("webView")) : nullptr;
            if (!view)
                return false;
            auto text = std::make_shared<QString>();
            auto done = std::make_shared<bool>(false);
            view->page()->toPlainText([text, done](const QString &t) {
                *text = t;
                *done = true;
            });
            if (!QTest::qWaitFor([done] { return *done; }, 10000))
                return false;
            last = *text;
            return bool(ready(last));
        },
        timeout);
    return last;
}

inline QString pageText(QWidget *window, int timeout = 120000)
{
    return pageText(window, [](const QString &text) { return !text.trimmed().isEmpty(); }, timeout);
}
