// Prints the sample site's snapshot, so that the schema test can check the writer's real output.
#include "support/site_fixture.h"

#include <iostream>

int main() {
    std::cout << vexor::SnapshotJson(vexor::test::SampleSite());
    return std::cout.good() ? 0 : 1;
}
