// kestro: the file collection service.
#include "service/app/service_entry.h"

int main(int argc, char** argv) { return kestro_main(argc, argv); }
