/*
 * Fills in its name strings, then calls a function that is declared but has no body.
 */
#include <TVEK/TVEKPlugin.h>

#include <string.h>

void TVEKNoSuchFunction(void);

int TvekPluginStart(char* name, char* signature, char* description) {
    strcpy(name, "Undefined");
    strcpy(signature, "tvek.tests.sdk.undefined");
    strcpy(description, "calls a function that nothing defines");
    TVEKNoSuchFunction();
    return 1;
}
