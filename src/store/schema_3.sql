-- Several PCs may share one database on a Firebird server and download at the same time.
-- Each procedure finds a record before adding it, which two PCs may both do at once: the
-- unique keys below say what the procedures mean by "the same record", so the second
-- adding is refused, and the import takes a refusal as "already stored". A file made
-- before may hold records stored twice; they are merged first, as the procedures always
-- took the first of them. The program runs this file, in one transaction, on a database
-- that lacks the key UQ_WYNIKI_RECORD.

-- An object stored twice: its results go to the first, then the second goes.
SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE SECOND_ONE INTEGER;
DECLARE FIRST_ONE INTEGER;
BEGIN
  FOR SELECT D.IDOB,
             (SELECT MIN(K.IDOB) FROM OBIEKTY K
                WHERE K.IDDEV = D.IDDEV AND K.IDO_INDEV = D.IDO_INDEV
                  AND (D.IDDEV = 1 AND K.REZI1 IS NOT DISTINCT FROM D.REZI1
                       OR D.IDDEV = 2 AND K.NAZWA_DEV IS NOT DISTINCT FROM D.NAZWA_DEV))
        FROM OBIEKTY D
        INTO :SECOND_ONE, :FIRST_ONE
  DO
    IF (FIRST_ONE < SECOND_ONE) THEN
    BEGIN
      UPDATE WYNIKI SET IDOB = :FIRST_ONE WHERE IDOB = :SECOND_ONE;
      DELETE FROM OBIEKTY WHERE IDOB = :SECOND_ONE;
    END
END^
SET TERM ; ^

-- A result stored twice: the first stays, marks and all.
DELETE FROM WYNIKI W
  WHERE EXISTS (SELECT 1 FROM WYNIKI E
                WHERE E.IDOB = W.IDOB AND E.DATACZAS = W.DATACZAS AND E.DANE3 = W.DANE3
                  AND E.IDWYN < W.IDWYN);

-- A moisture sample is found by species number and sample number, a temperature object by
-- its number and its name in the meter (P_UPDATEOBIEKT, P_UPDATEOBIEKT_TEMP); a missing
-- value counts as a value of its own, as there. "/" keeps an empty name apart from none:
-- an index key ignores trailing blanks.
CREATE UNIQUE INDEX UX_OBIEKTY_SAMPLE ON OBIEKTY
  COMPUTED BY (IIF(IDDEV = 1, IDO_INDEV || IIF(REZI1 IS NULL, '', '/' || REZI1), NULL));
CREATE UNIQUE INDEX UX_OBIEKTY_TEMP ON OBIEKTY
  COMPUTED BY (IIF(IDDEV = 2, IDO_INDEV || IIF(NAZWA_DEV IS NULL, '', '/' || NAZWA_DEV), NULL));

-- A result is found by its object, time and meter record number (P_WYNIKI_UI). The key's
-- index serves that search, as the index it replaces did.
DROP INDEX IX_WYNIKI_RECORD;
ALTER TABLE WYNIKI ADD CONSTRAINT UQ_WYNIKI_RECORD UNIQUE (IDOB, DATACZAS, DANE3);

SET TERM ^ ;

-- As before, and a result that another PC stored meanwhile counts as already stored. Each
-- result added is counted in the transaction's context, so that a download can tell how
-- many results were new to the database, whoever else stored at the same time.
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
DECLARE STORED INTEGER;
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
  BEGIN
    INSERT INTO WYNIKI (IDOB, DATACZAS, DATA_IMPORT, DANE1, DANE2, DANE3, DANE4, REZI1, REZC)
      VALUES (:IDOB, :DATACZAS, CURRENT_TIMESTAMP, :DANE1, :DANE2, :DANE3, :DANE4, :REZI1, :REZC);
    STORED = RDB$SET_CONTEXT('USER_TRANSACTION', 'NX_STORED_RESULTS',
      COALESCE(CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'NX_STORED_RESULTS') AS INTEGER), 0) + 1);
    WHEN GDSCODE unique_key_violation DO
    BEGIN
    END
  END
END^

-- A moisture record as the download stores it: its sample found or added by
-- P_UPDATEOBIEKT, then its result stored by P_WYNIKI_UI. One statement, so both or
-- neither are stored without a savepoint, in one exchange with a server.
CREATE OR ALTER PROCEDURE P_UPDATEOBIEKT_WYNIKI (
  IDDEV INTEGER,
  IDO_INDEV INTEGER,
  NAZWA_DEV VARCHAR(20),
  NAZWA_LONG VARCHAR(8191),
  OPIS VARCHAR(250),
  REZI1 INTEGER,
  DATACZAS TIMESTAMP,
  DANE1 FLOAT,
  DANE2 FLOAT,
  DANE3 INTEGER,
  DANE4 INTEGER,
  WYNIK_REZI1 INTEGER,
  REZC VARCHAR(50))
RETURNS (IDOBJ INTEGER)
AS
BEGIN
  EXECUTE PROCEDURE P_UPDATEOBIEKT :IDDEV, :IDO_INDEV, :NAZWA_DEV, :NAZWA_LONG, :OPIS, :REZI1
    RETURNING_VALUES :IDOBJ;
  EXECUTE PROCEDURE P_WYNIKI_UI :IDOBJ, :DATACZAS, :DANE1, :DANE2, :DANE3, :DANE4, :WYNIK_REZI1, :REZC;
END^

SET TERM ; ^

-- On a server every user the server knows may work in the database: who may is said by
-- who has a login there.
GRANT ALL ON KONFIGURACJA TO PUBLIC;
GRANT ALL ON VLMDEVICES TO PUBLIC;
GRANT ALL ON OBIEKTY TO PUBLIC;
GRANT ALL ON WYNIKI TO PUBLIC;
GRANT ALL ON USUNIETE TO PUBLIC;
GRANT EXECUTE ON PROCEDURE P_SELECT_OBJECTS TO PUBLIC;
GRANT EXECUTE ON PROCEDURE P_SELECT_WYNIKI TO PUBLIC;
GRANT EXECUTE ON PROCEDURE P_SELECTDATES TO PUBLIC;
GRANT EXECUTE ON PROCEDURE P_UPDATEOBIEKT TO PUBLIC;
GRANT EXECUTE ON PROCEDURE P_UPDATEOBIEKT_TEMP TO PUBLIC;
GRANT EXECUTE ON PROCEDURE P_DROP_REVIVED_EMPTY TO PUBLIC;
GRANT EXECUTE ON PROCEDURE P_WYNIKI_UI TO PUBLIC;
GRANT EXECUTE ON PROCEDURE P_UPDATEOBIEKT_WYNIKI TO PUBLIC;
