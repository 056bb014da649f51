#include "MeteringParameterSeam.h"

#include "TBNetTrace.h"

namespace nMeteringSeam {

UWORD MeteringParameter(ULONG type, UBYTE channel)
{
    // First parameter of each meter type's block of 64 (type 0 and the
    // types past 19 have none).
    static const UWORD BASES[20] = {0,    4104, 4168, 4232, 4296, 4424, 4488, 4552, 4616, 4744,
                                    4808, 5000, 4936, 5000, 5064, 5192, 5320, 5320, 5128, 5448};
    if (type >= 20 || BASES[type] == 0) {
        TRACE_ERR("Unknown MeteringPoint = %d", int(type));
        return 0;
    }
    return UWORD(BASES[type] + channel);
}

} // namespace nMeteringSeam
