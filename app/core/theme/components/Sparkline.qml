import QtQuick
import Kestrova

// A thin trend line of `values` across the width it is given, without axes.
SparklinePainter {
    implicitHeight: 32
}
