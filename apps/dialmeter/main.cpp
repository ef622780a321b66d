#include "host/meter_main.h"

int main(int argc, char** argv) {
    return dialmeter::meter_main(argc, argv);
}
