// The one place the catalogue classes' entries are compiled (test_com and test_ivic link it).
#include "tests/com/catalogue_driver.h"

ZELK_ZELKSCANNER_ENTRIES(, com_test::CatalogueDriver)
ZELK_ZELKSCANNERSWITCHCHANNEL_ENTRIES(, com_test::CatalogueItem)
ZELK_ZELKSCANNEREVENT_ENTRIES(, com_test::CatalogueItem)
ZELK_ZELKSCANNERTRIGGERALARM_ENTRIES(, com_test::CatalogueItem)
ZELK_ZELKSCANNERTRIGGERSOURCE_ENTRIES(, com_test::CatalogueItem)
ZELK_ZELKSCANNERARMALARM_ENTRIES(, com_test::CatalogueItem)
ZELK_ZELKSCANNERARMSOURCE_ENTRIES(, com_test::CatalogueItem)
