// The hydraulic grade profile (動水勾配線図) of a loop, drawn with QPainter: distance along the
// pipes across, elevation up; the hydraulic grade, the ground height and the static level as
// one line each through the nodes, the node names under the points, the booster pumps and
// pressure-reducing valves marked, a title with the project, the period and the loop.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <string>
#include <vector>

#include "export/grade_profile.h"

class QPainter;

namespace zef {

// The drawing's canvas: A4 landscape at 96 units per inch.
inline constexpr QSizeF kProfileCanvas{1123, 794};

// Colours of the three lines (an SVG names each line's stroke by them).
inline const QColor kGradeColour{0x1f, 0x5f, 0xbf};
inline const QColor kGroundColour{0x8b, 0x5a, 0x2b};
inline const QColor kStaticColour{0x2e, 0x8b, 0x57};

// Where a profile's lines and device labels go on the canvas.
struct ProfileLayout {
    QPolygonF grade, static_level, ground;
    std::vector<QPointF> device_marks;  // the centre of each device's marker, in the order of the devices
    std::vector<QRectF> device_labels;  // the box of each device's label, clear of the lines and markers
    std::vector<QString> device_texts;  // the label texts
};

// Lays the profile out on kProfileCanvas. Needs a QGuiApplication (for the font metrics).
ProfileLayout layout_profile(const GradeProfile& profile);

// Draws the profile on a painter whose canvas is kProfileCanvas.
void draw_profile(QPainter& painter, const GradeProfile& profile);

// The profile as an SVG document or a one-page PDF; empty when it cannot be drawn. Needs a
// QGuiApplication.
QByteArray profile_svg(const GradeProfile& profile);
QByteArray profile_pdf(const GradeProfile& profile);

// Both documents, as a renderer of the profile export (export/profile_export.h) wants them.
bool render_profile(const GradeProfile& profile, std::string& svg, std::string& pdf, std::string& why);

// The title of the drawing: 動水勾配線図, the project, the period and the loop.
QString profile_title(const GradeProfile& profile);

}  // namespace zef
