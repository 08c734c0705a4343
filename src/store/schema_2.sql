-- What the database file gained in its second release. The build reads this file after
-- schema_1.sql; the program runs it, in one transaction, on a database that lacks the
-- table USUNIETE, so a file made before stays the user's and is brought up to date in
-- place. Statements end with the current terminator at the end of a line.

-- What the user deleted stays deleted. The meter is never cleared, so every download
-- reads the deleted records again: each deleted result is remembered by the key its
-- object is found by (device, number in the meter, sample number, meter name) and the
-- key P_WYNIKI_UI finds duplicates by (time, record number); a row without a time and a
-- record number stands for a deleted object itself. "Restore deleted records" forgets
-- the rows of a device.
CREATE TABLE USUNIETE (
  IDDEV INTEGER NOT NULL,
  IDO_INDEV INTEGER NOT NULL,
  REZI1 INTEGER,
  NAZWA_DEV VARCHAR(20),
  DATACZAS TIMESTAMP,
  DANE3 INTEGER
);
CREATE INDEX IX_USUNIETE ON USUNIETE (IDDEV, IDO_INDEV, DATACZAS, DANE3);

-- Whether an object has a marked result is asked whenever the window shows the object's
-- results ("Delete marked records" acts only then); this answers it at once for any
-- number of results.
CREATE INDEX IX_WYNIKI_MARK ON WYNIKI (IDOB, REZI1);

SET TERM ^ ;

-- A moisture sample is the same sample when device, species number and sample number
-- agree. The meter is read in full on every download, so an existing sample comes back
-- as it is: the user's OPIS and the species name of its first import stay, except that
-- a sample stored while the species list lacked its name gets the name now. Species
-- names come from a file whose names have no length limit: a longer one is kept cut to
-- the column rather than costing the sample. A sample added here is named in the
-- transaction's context, so that P_WYNIKI_UI can take it back when its result turns out
-- to be one the user deleted.
CREATE OR ALTER PROCEDURE P_UPDATEOBIEKT (
  IDDEV INTEGER,
  IDO_INDEV INTEGER,
  NAZWA_DEV VARCHAR(20),
  NAZWA_LONG VARCHAR(8191),
  OPIS VARCHAR(250),
  REZI1 INTEGER)
RETURNS (IDOBJ INTEGER)
AS
DECLARE STORED_NAME VARCHAR(50);
DECLARE ADDED INTEGER;
BEGIN
  IDOBJ = NULL;
  ADDED = NULL;
  SELECT FIRST 1 IDOB, NAZWA_LONG FROM OBIEKTY
    WHERE IDDEV = :IDDEV AND IDO_INDEV = :IDO_INDEV AND REZI1 IS NOT DISTINCT FROM :REZI1
    ORDER BY IDOB
    INTO :IDOBJ, :STORED_NAME;
  IF (IDOBJ IS NULL) THEN
  BEGIN
    INSERT INTO OBIEKTY (IDDEV, IDO_INDEV, NAZWA_DEV, NAZWA_LONG, OPIS, REZI1, REZI2, DATA_DODANIA)
      VALUES (:IDDEV, :IDO_INDEV, :NAZWA_DEV, LEFT(:NAZWA_LONG, 50), :OPIS, :REZI1, 0, CURRENT_TIMESTAMP)
      RETURNING IDOB INTO :IDOBJ;
    ADDED = IDOBJ;
  END
  ELSE IF (COALESCE(STORED_NAME, '') = '' AND COALESCE(NAZWA_LONG, '') <> '') THEN
    UPDATE OBIEKTY SET NAZWA_LONG = LEFT(:NAZWA_LONG, 50) WHERE IDOB = :IDOBJ;
  ADDED = RDB$SET_CONTEXT('USER_TRANSACTION', 'NX_ADDED_SAMPLE', ADDED);
END^

-- A temperature object is the same object when device, object number and meter name
-- agree; the user's own name (NAZWA_LONG) of an existing one stays. An object added again
-- although the user deleted it, or readings of it, is named in the session's context:
-- P_DROP_REVIVED_EMPTY takes it back after its readings when none of them was new.
CREATE OR ALTER PROCEDURE P_UPDATEOBIEKT_TEMP (
  IDDEV INTEGER,
  IDO_INDEV INTEGER,
  NAZWA_DEV VARCHAR(20),
  NAZWA_LONG VARCHAR(8191),
  OPIS VARCHAR(250),
  REZI1 INTEGER)
RETURNS (IDOBJ INTEGER)
AS
DECLARE REVIVED INTEGER;
BEGIN
  IDOBJ = NULL;
  REVIVED = NULL;
  SELECT FIRST 1 IDOB FROM OBIEKTY
    WHERE IDDEV = :IDDEV AND IDO_INDEV = :IDO_INDEV AND NAZWA_DEV IS NOT DISTINCT FROM :NAZWA_DEV
    ORDER BY IDOB
    INTO :IDOBJ;
  IF (IDOBJ IS NULL) THEN
  BEGIN
    INSERT INTO OBIEKTY (IDDEV, IDO_INDEV, NAZWA_DEV, NAZWA_LONG, OPIS, REZI1, REZI2, DATA_DODANIA)
      VALUES (:IDDEV, :IDO_INDEV, :NAZWA_DEV, LEFT(:NAZWA_LONG, 50), :OPIS, :REZI1, 0, CURRENT_TIMESTAMP)
      RETURNING IDOB INTO :IDOBJ;
    IF (EXISTS (SELECT 1 FROM USUNIETE
                WHERE IDDEV = :IDDEV AND IDO_INDEV = :IDO_INDEV AND REZI1 IS NOT DISTINCT FROM :REZI1
                  AND NAZWA_DEV IS NOT DISTINCT FROM :NAZWA_DEV)) THEN
      REVIVED = IDOBJ;
  END
  REVIVED = RDB$SET_CONTEXT('USER_SESSION', 'NX_REVIVED_OBJECT', REVIVED);
END^

-- Called when a temperature object's readings are stored: the object P_UPDATEOBIEKT_TEMP
-- added again for a deleted one goes again when it got no reading.
CREATE OR ALTER PROCEDURE P_DROP_REVIVED_EMPTY
AS
DECLARE REVIVED INTEGER;
BEGIN
  REVIVED = RDB$GET_CONTEXT('USER_SESSION', 'NX_REVIVED_OBJECT');
  IF (REVIVED IS NOT NULL) THEN
    DELETE FROM OBIEKTY O
      WHERE O.IDOB = :REVIVED AND NOT EXISTS (SELECT 1 FROM WYNIKI W WHERE W.IDOB = O.IDOB);
  REVIVED = RDB$SET_CONTEXT('USER_SESSION', 'NX_REVIVED_OBJECT', NULL);
END^

-- A result is already stored when its object, time and meter record number agree; it
-- is then left as it is (marks included). A result the user deleted is not stored again,
-- and a sample P_UPDATEOBIEKT added for it alone just before goes with it.
CREATE OR ALTER PROCEDURE P_WYNIKI_UI (
  IDOB INTEGER,
  DATACZAS TIMESTAMP,
  DANE1 FLOAT,
  DANE2 FLOAT,
  DANE3 INTEGER,
  DANE4 INTEGER,
  REZI1 INTEGER,
  REZC VARCHAR(50))
AS
BEGIN
  IF (EXISTS (SELECT 1 FROM WYNIKI
              WHERE IDOB = :IDOB AND DATACZAS IS NOT DISTINCT FROM :DATACZAS
                AND DANE3 IS NOT DISTINCT FROM :DANE3)) THEN
    EXIT;
  IF (EXISTS (SELECT 1 FROM OBIEKTY O JOIN USUNIETE U
                ON U.IDDEV = O.IDDEV AND U.IDO_INDEV = O.IDO_INDEV
                  AND U.REZI1 IS NOT DISTINCT FROM O.REZI1 AND U.NAZWA_DEV IS NOT DISTINCT FROM O.NAZWA_DEV
              WHERE O.IDOB = :IDOB AND U.DATACZAS = :DATACZAS AND U.DANE3 = :DANE3)) THEN
  BEGIN
    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'NX_ADDED_SAMPLE') = IDOB) THEN
      DELETE FROM OBIEKTY O
        WHERE O.IDOB = :IDOB AND NOT EXISTS (SELECT 1 FROM WYNIKI W WHERE W.IDOB = O.IDOB);
    EXIT;
  END
  INSERT INTO WYNIKI (IDOB, DATACZAS, DATA_IMPORT, DANE1, DANE2, DANE3, DANE4, REZI1, REZC)
    VALUES (:IDOB, :DATACZAS, CURRENT_TIMESTAMP, :DANE1, :DANE2, :DANE3, :DANE4, :REZI1, :REZC);
END^

SET TERM ; ^
