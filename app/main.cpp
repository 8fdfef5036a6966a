#include "shell/TarveloApp.h"

int main(int argc, char** argv)
{
    return tarvelo::TarveloApp::run(argc, argv);
}
