#pragma once
// The small survey whose statistics files are committed as golden bytes in
// tests/data/statsfiles (made by make_golden.py there; keep the two in step):
// four sources, three transponders (the second constrained and saved with
// status 5) and ten data observations followed by the E and N constraints of
// each transponder.
#include "input/Fbfiles.h"

#include <csignal>
#include <string>
#include <sys/resource.h>

namespace statsfixture {

// Makes every write past `bytes` into any file fail (EFBIG) while it lives,
// so that a writer fails in the middle of its file, whoever runs the tests.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

struct Survey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
};

inline std::string GoldenPath(const std::string& name) {
    return std::string(LODREX_TEST_DATA) + "/statsfiles/" + name;
}

inline receiver_struct Transponder(double line, double number, int32_t index) {
    receiver_struct t;
    t.line = line;
    t.number = number;
    t.index = index;
    return t;
}

inline Survey GoldenSurvey() {
    Survey s;
    for (int k = 0; k < 4; ++k) {
        source_struct src;
        src.line = 100.0 + k;
        src.point = 10.0 * k + 0.5;
        s.sources.push_back(src);
    }

    receiver_struct t0 = Transponder(5001, 11, 1);
    t0.status = 3;
    t0.result_valid = true;
    t0.current_easting = 1000.5;
    t0.current_northing = 2000.25;
    t0.current_depth = 30.125;
    t0.preplot_easting = 999;
    t0.preplot_northing = 1999;
    t0.preplot_depth = 29;
    t0.selected = true;
    t0.set_code = 2003;
    t0.semi_major = 1.5f;
    t0.ext_reliability = 2.5f;
    t0.unit_variance = 1.125f;
    t0.degrees_of_freedom = 7;
    t0.symmetry_e = 12.5f;
    t0.symmetry_n = -3.25f;
    t0.coefficient_count = 3;
    t0.coefficients[0] = 1.5;
    t0.coefficients[1] = -0.25;
    t0.coefficients[2] = 0.125;
    t0.coefficients[3] = 99; // beyond the count: saved as 0
    t0.semi_minor = 0.75f;
    t0.orientation = 0.5f;
    t0.iterations = 4;
    t0.depth_sd = 0.25f;
    t0.observation_count = 8;
    t0.rejected_count = 1;
    t0.depth_known = true;

    receiver_struct t1 = Transponder(5001, 12, 1);
    t1.status = 5;
    t1.current_easting = 1100.75;
    t1.current_northing = 2100.5;
    t1.current_depth = 31.5;
    t1.preplot_easting = 1101;
    t1.preplot_northing = 2101;
    t1.preplot_depth = 32;
    t1.failures = 0x44;
    t1.selected = false;
    t1.set_code = 1001;
    t1.semi_major = 3.0f;
    t1.ext_reliability = 4.25f;
    t1.unit_variance = 0.875f;
    t1.degrees_of_freedom = 3;
    t1.symmetry_e = -1.5f;
    t1.symmetry_n = 6.0f;
    t1.semi_minor = 2.0f;
    t1.orientation = -1.25f;
    t1.iterations = 11;
    t1.constrained = true;
    t1.depth_sd = 0.5f;
    t1.observation_count = 5;
    t1.rejected_count = 2;

    receiver_struct t2 = Transponder(5002, 7.5, 2);
    t2.preplot_easting = 1200;
    t2.preplot_northing = 2200;
    t2.preplot_depth = 33.5;
    t2.coefficient_count = 10;
    for (int k = 0; k < 10; ++k)
        t2.coefficients[k] = 0.5 * (k + 1);
    s.transponders = {t0, t1, t2};

    const char* types = "TTHLBXYZTTENENEN";
    const int sourceIndex[16] = {0, 1, 2, 3, 0, 1, -1, 2, 3, 7, -1, -1, -1, -1, -1, -1};
    const int transponderIndex[16] = {0, 0, 1, 1, 2, 2, 0, 1, -1, 2, 0, 0, 1, 1, 2, 2};
    for (int i = 0; i < 16; ++i) {
        FB_struct o;
        o.type = types[i];
        o.source_index = sourceIndex[i];
        o.transponder_index = transponderIndex[i];
        o.sd = 0.5 * (i + 1);
        o.adjusted = 100.25 + i;
        o.computed = 100.0 + i;
        o.residual = 0.25 - 0.125 * i;
        o.w_test = 0.5 * i - 1.0;
        o.status = i % 6;
        o.pick_plot = i % 2 == 0;
        o.mdb = 2.0 + 0.25 * i;
        o.raw = 7; // not saved
        s.observations.push_back(o);
    }
    return s;
}

} // namespace statsfixture
