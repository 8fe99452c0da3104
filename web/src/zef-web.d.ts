declare module '*/generated/zef-web.mjs' {
  const createZefModule: (options: object) => Promise<unknown>;
  export default createZefModule;
}
