// Entry point: runs the phasing mode on the command line and reports the
// running time.
#include "corvisk.h"
#include "modes/phaser/phaser.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

#include <sys/time.h>

#include <cmath>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    struct timeval start_time, end_time;
    gettimeofday(&start_time, NULL);
    START_DATE = time(NULL);

    std::vector<std::string> args(argv + 1, argv + argc);
    {
        phaser run;
        run.phase(args);
    }

    gettimeofday(&end_time, NULL);
    int seconds = (int)std::floor((double)end_time.tv_sec - (double)start_time.tv_sec);
    LOG.println("\nRunning time: " + sutils::int2str(seconds) + " seconds");
    LOG.close();
    return 0;
}
