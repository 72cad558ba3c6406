// Help > About.
#include "app/ldb.h"

void Tmainform::About1Click(TObject) {}
