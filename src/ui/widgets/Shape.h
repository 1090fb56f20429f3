#pragma once

#include <QColor>
#include <QWidget>

// A filled figure covering the widget: rectangle, rounded rectangle or ellipse, with a 1 px
// outline.
class Shape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind WRITE setKind)
    Q_PROPERTY(QColor brushColor READ brushColor WRITE setBrushColor)
    Q_PROPERTY(QColor penColor READ penColor WRITE setPenColor)

public:
    enum class Kind { Rectangle, RoundRect, Ellipse };
    Q_ENUM(Kind)

    explicit Shape(QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    // For forms that give the kind as a number (0 rectangle, 1 rounded, 2 ellipse).
    void setKind(int kind);
    QColor brushColor() const { return m_brush; }
    void setBrushColor(const QColor& color);
    QColor penColor() const { return m_pen; }
    void setPenColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind = Kind::Rectangle;
    QColor m_brush = Qt::white;
    QColor m_pen = Qt::black;
};
