import QtQuick 2.15
import QtTest 1.2
import Tamarind 1.0
import TamarindEnums 1.0

// The names QML knows the unit utility types by.
Item {
    id: root

    TestCase {
        name: "Registration"

        function test_enumerations() {
            compare(Playback.Playing, 0)
            compare(Playback.Paused, 1)
            compare(Playback.Idle, 2)
            compare(Playback.Mono2, 1)
            compare(MonitorPointEnum.MONITOR_OFF, 0)
            compare(MonitorPointEnum.MONITOR_PEQ, 6)
            compare(MonitorPointEnum.MONITOR_FADER, 13)
            compare(MonitorPointEnum.MONITOR_LIMITER, 14)
        }

        function test_bandIsNotCreatable() {
            var error = ""
            try {
                Qt.createQmlObject("import Tamarind 1.0; RTABand {}", root, "band")
            } catch (e) {
                error = e.qmlErrors[0].message
            }
            compare(error, "Created and owned by the RTABackend")
        }
    }
}
