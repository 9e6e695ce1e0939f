#include "PhaseHelpers.h"

#include "NumberText.h"

QString ZeroCrossPhase(const QVector<float>& samples)
{
    const int n = int(samples.size()) - 1;
    int crossing = 0;
    bool armed = false;
    for (int i = 0; i <= n;) {
        if (samples[i] < 0) {
            armed = true;
        } else if (armed) {
            const int j = int(KivText::roundHalfEven(n / 4.0 + i));
            if (j > n || samples[j] >= 0) {
                crossing = i;
                break;
            }
            // Only a ripple: on after it, still armed.
            i = j + 1;
            continue;
        }
        ++i;
    }
    float angle = n >= 0 ? float(crossing) * 360.0f / float(n + 1) : 0.0f;
    if (angle > 330)
        angle -= 360;
    return KivText::formatLocale(double(angle), u"#0.00");
}
