// korl-service: the module service.
#include "ServiceMain.h"

int main(int argc, char* argv[]) {
    return service::serviceMain(argc, argv);
}
