#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class RRDManager;
class RRDWidget;

// One graph of a graph window: the label that shows its picture and carries its context
// menu, and the name from which the window builds its commands.
class RRDImage : public QObject
{
    Q_OBJECT

public:
    // For a favourite the name is a whole graph name, otherwise a base name ending in ".".
    RRDImage(QObject *parent, const QString &name, RRDManager *manager, bool favorite);
    ~RRDImage() override;

    QString graphName(const QString &interval);
    QString favoriteEntry() const { return baseName + favoriteInterval; }
    QString base() const { return baseName; }
    QString ownInterval() const { return interval; }
    QLabel *label() const;
    // Swaps the labels, their pictures and their menus, so that on screen the graphs
    // trade places while each keeps its own actions.
    void exchangeLabels(RRDImage *other);
    // Writes the shown picture in the format the file name's suffix names.
    // Empty when written, else the reason.
    QString writeImage(const QString &fileName) const;
    // The most pixels a graph's picture may have as shown (at the zoom): 4096 x 4096.
    static constexpr qint64 maximumGraphPixels = qint64(4096) * 4096;

signals:
    void addToFavorites(QString graphName, bool &result);
    void removeFromFavorites(RRDImage *image);
    void moveFavoriteUp(RRDImage *image);
    void moveFavoriteDown(RRDImage *image);
    void refreshGraphTypes();
    void refreshOnlyThis(RRDImage *image);

public slots:
    void addToFavorites();
    void removeFromFavorites() { emit removeFromFavorites(this); }
    void moveUp() { emit moveFavoriteUp(this); }
    void moveDown() { emit moveFavoriteDown(this); }
    void saveImage();
    void setAllInterval();
    void setCurrentInterval();
    void clearInterval() { interval.clear(); }
    void defaultFavoriteInterval() { interval = favoriteInterval; }
    void refreshImage(const QByteArray &data, int result);
    void refreshImage(int index, const QByteArray &data, int result);

private:
    QMenu *intervalMenu(const char *slot);
    QString chosenInterval() const;

    QString baseName;
    QPointer<QLabel> imageLabel;
    RRDManager *manager;
    QString interval;
    QString lastInterval;
    QString favoriteInterval;
    RRDWidget *window = nullptr;
    QList<QMenu *> menus;
};
