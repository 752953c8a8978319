#pragma once

#include <QString>
#include <QWidget>

#include <vector>

namespace db {
class TComponent;
class TDataSource;
}  // namespace db

namespace controls {

// A window built from a window description. Beyond what the description sets through Qt's
// own properties it understands:
// - the dynamic properties "fontHeight" (a negative value is the character height in pixels)
//   and "fontColor" on any control, applied when loading ends;
// - data-aware controls naming their data source, resolved when loading ends.
// The non-visual components are members of the subclass, registered in creation order; they
// finish loading (and open) after the controls, in that order.
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TBorderStyle borderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(TPosition position READ position WRITE setPosition)

public:
    // bsSingle: a fixed frame, the client size cannot be changed by the user.
    enum TBorderStyle { bsSizeable, bsSingle };
    Q_ENUM(TBorderStyle)
    // poDesktopCenter: centred on the rectangle of all monitors at the first show.
    enum TPosition { poDesigned, poDesktopCenter };
    Q_ENUM(TPosition)

    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    TBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TBorderStyle style);
    TPosition position() const { return position_; }
    void setPosition(TPosition position) { position_ = position; }

    // Where the window goes at its first show: centred on `desktop` (integer halves), its
    // left and top edges kept inside.
    static QPoint centredOn(const QRect& desktop, const QSize& outerSize);

    // The first control in tab order that takes the focus, inside `container`.
    static QWidget* firstTabStop(QWidget* container);

    // Whether the window may close: a pending edit of any of its data sets is stored first, as
    // a move would store it. When storing fails the error box says why and the answer is no.
    bool CloseQuery();

signals:
    // The focus has entered the window for the first time.
    void OnActivate(QObject* Sender);

protected:
    // Puts the component into its loading state and lists it for loadComponents().
    void registerComponent(db::TComponent& component);
    // Ends loading: fonts and colours, data bindings, then each registered component's
    // Loaded() in creation order.
    void loadComponents();
    // Destroys the controls before the subclass's members go: the data components must
    // outlive every control bound to them.
    void destroyControls();

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    db::TDataSource* findDataSource(const QString& name) const;
    void applyFontProperties(QWidget* control);
    // Centres the window on the desktop once, when a first show asked for it.
    void centre();

    TBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    bool shown_ = false;
    bool centrePending_ = false;
    bool activated_ = false;
    bool querying_ = false;
    std::vector<db::TComponent*> components_;
};

}  // namespace controls
