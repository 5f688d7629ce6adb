// Catalogue texts and what the system's private-profile reader returns for a key of [Strings]
// (null: the key is missing, and the lookup gives its default). Checked against GetPrivateProfileStringA under Wine and against
// the builder's reader natively.
#pragma once

struct CatalogReaderCase {
    const char* text;
    const char* key;
    const char* expected;
};

const CatalogReaderCase kCatalogReaderCases[] = {
    {"[Strings]\r\nNEXT=Next\r\n", "NEXT", "Next"},
    {"[Strings]\nNEXT = Next >\n", "NEXT", "Next >"},
    {"[Strings]\n  NEXT\t=\t Next  \t\n", "NEXT", "Next"},
    {"[strings]\nnext=Next\n", "NEXT", "Next"},
    {"  [Strings]  \nNEXT=Next\n", "NEXT", "Next"},
    {"[Strings]\nNEXT=a=b\n", "NEXT", "a=b"},
    {"[Strings]\nNEXT=\n", "NEXT", ""},
    {"[Strings]\nNEXT\n", "NEXT", nullptr},
    {"[Strings]\nNEXT=first\nNEXT=second\n", "NEXT", "first"},
    {"[Strings]\nNEXT=\"quoted\"\n", "NEXT", "quoted"},
    {"[Strings]\nNEXT='quoted'\n", "NEXT", "quoted"},
    {"[Strings]\nNEXT=\"half\n", "NEXT", "\"half"},
    {"[Strings]\nNEXT = \"  spaced  \" \n", "NEXT", "  spaced  "},
    {"[Strings]\nNEXT=\"\n", "NEXT", "\""},
    {"[Strings]\nNEXT=\"a\" and \"b\"\n", "NEXT", "a\" and \"b"},
    {"[Strings]\nNEXT=a|b||c\n", "NEXT", "a|b||c"},
    {"[Strings]\nNEXT=100%\n", "NEXT", "100%"},
    {"[Strings]\n;NEXT=commented\n", "NEXT", nullptr},
    {"[Other]\nNEXT=Next\n", "NEXT", nullptr},
    {"NEXT=before any section\n[Strings]\n", "NEXT", nullptr},
    {"[Strings]\nBACK=Back\n[Other]\nNEXT=Next\n", "NEXT", nullptr},
    {"[Strings]\nBACK=Back\n[Strings]\nNEXT=Next\n", "NEXT", nullptr},
    {"[Strings]\nNEXT=Next\n[Other]\n[strings]\nNEXT=Later\n", "NEXT", "Next"},
    {"[Strings]\nNEXT=Next", "NEXT", "Next"},
    {"[Strings]\rNEXT=Next\r", "NEXT", "Next"},
    {"[ Strings ]\nNEXT=Next\n", "NEXT", "Next"},
    {"[Strings] trailing\nNEXT=Next\n", "NEXT", "Next"},
    {"[Strings]\n[NEXT=Next\n", "NEXT", nullptr},
};
