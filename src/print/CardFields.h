/*
 * Ties the card's printed values to column positions passed to Fields(), so the numbers must
 * follow the table's column order.
 */
#pragma once

namespace print
{

// Positions of the card's fields in the card table.
enum CardField {
    NAME = 13,
    SURNAME = 14,
    BIRTHDAY = 15,
    PLACEOFBIRTH = 16,
    DATA = 17,
    PARTY = 18,
    DIPLOM = 19,
    DATA_DIP = 20,
    TENGHT = 21,
    TOTAL_TENGHT = 22,
    UNBROKEN_REC = 23,
    LASTPLACE = 24,
    // Starts four members of three fields each, the last at 25 + 3 * 3 + 2 = 36.
    FAM_NAME1 = 25,
    PASPORT = 37,
    DATA_PASP = 38,
    WHOSWID = 39,
    ADRESS = 40,
    PHONE = 41,
    CASE_UVOLN = 42,
    DATA_UVOLN = 43,
    GROUP = 44,
    KATEGORIYA = 45,
    SOSTAV = 46,
    SPECVOIN = 47,
    RAIVOENKOM = 48,
    UCHET = 49,
    DOPSVED = 50,
    // The picture's file name; when empty, the card prints without a photograph.
    FOTO = 51,
};

} // namespace print
